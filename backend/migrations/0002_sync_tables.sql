-- The mirror of the synced local collections: one table per collection, the record's fields as
-- snake_case columns, times as milliseconds since the epoch, lists as text arrays. Every row carries
-- server_updated_at, kept by a trigger, which the pull compares with its watermark.
--
-- Ownership: projects and user_preferences belong to `user_id`; scripts belong to their project and
-- every other table to its script, so deleting a project removes everything under it.

create table public.projects (
  id text primary key check (char_length(id) between 1 and 100),
  name text not null,
  is_private boolean not null,
  script_ids text[],
  user_id text not null check (char_length(user_id) <= 100),
  deleted_at bigint,
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index projects_user_id_idx on public.projects (user_id);

create table public.scripts (
  id text primary key check (char_length(id) between 1 and 100),
  title text not null,
  content text,
  cursor_position text,
  project_id text not null references public.projects (id) on delete cascade,
  scene_ids text[],
  character_ids text[],
  location_ids text[],
  prop_ids text[],
  is_compressed boolean,
  original_size bigint check (original_size >= 0),
  compressed_size bigint check (compressed_size >= 0),
  deleted_at bigint,
  is_favorite boolean,
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index scripts_project_id_idx on public.scripts (project_id);

create table public.script_versions (
  id text primary key check (char_length(id) between 1 and 100),
  script_id text not null references public.scripts (id) on delete cascade,
  version_number integer not null check (version_number between 1 and 999999999),
  title text not null,
  content text not null,
  cursor_position text,
  created_at bigint not null,
  created_by text not null check (char_length(created_by) <= 100),
  is_auto_save boolean not null,
  is_compressed boolean,
  original_size bigint check (original_size >= 0),
  compressed_size bigint check (compressed_size >= 0),
  scene_count integer check (scene_count >= 0),
  character_count integer check (character_count >= 0),
  word_count integer check (word_count >= 0),
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index script_versions_script_id_idx on public.script_versions (script_id);

create table public.script_metadata (
  id text primary key check (char_length(id) between 1 and 100),
  script_id text not null references public.scripts (id) on delete cascade,
  title text not null,
  author text not null,
  written_by text not null,
  based_on text,
  contact_info text,
  draft_date text,
  copyright text,
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index script_metadata_script_id_idx on public.script_metadata (script_id);

create table public.scenes (
  id text primary key check (char_length(id) between 1 and 100),
  number integer not null,
  title text not null,
  excerpt text,
  character_ids text[],
  color text,
  document_order integer not null check (document_order between 0 and 99999999),
  script_id text not null references public.scripts (id) on delete cascade,
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index scenes_script_id_idx on public.scenes (script_id);

create table public.outlines (
  id text primary key check (char_length(id) between 1 and 100),
  level integer not null check (level between 1 and 3),
  title text not null,
  document_order integer not null check (document_order between 0 and 99999999),
  color text,
  script_id text not null references public.scripts (id) on delete cascade,
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index outlines_script_id_idx on public.outlines (script_id);

create table public.characters (
  id text primary key check (char_length(id) between 1 and 100),
  name text not null,
  description text,
  color text,
  script_id text not null references public.scripts (id) on delete cascade,
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index characters_script_id_idx on public.characters (script_id);

create table public.locations (
  id text primary key check (char_length(id) between 1 and 100),
  name text not null,
  description text,
  color text,
  script_id text not null references public.scripts (id) on delete cascade,
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index locations_script_id_idx on public.locations (script_id);

create table public.props (
  id text primary key check (char_length(id) between 1 and 100),
  name text not null,
  description text,
  color text,
  script_id text not null references public.scripts (id) on delete cascade,
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index props_script_id_idx on public.props (script_id);

create table public.notes (
  id text primary key check (char_length(id) between 1 and 100),
  script_id text not null references public.scripts (id) on delete cascade,
  -- Scenes are re-derived from the text and may vanish while their notes stay: no foreign key.
  scene_id text check (char_length(scene_id) <= 100),
  content text not null,
  color text not null check (char_length(color) <= 20),
  inline_mark_id text not null check (char_length(inline_mark_id) <= 100),
  created_by text not null check (char_length(created_by) <= 100),
  created_by_name text not null,
  created_by_avatar text,
  created_at bigint not null,
  updated_at bigint not null,
  is_resolved boolean,
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index notes_script_id_idx on public.notes (script_id);

create table public.user_preferences (
  id text primary key check (char_length(id) between 1 and 100),
  user_id text not null check (char_length(user_id) <= 100),
  open_project_ids text[],
  open_script_ids text[],
  open_scene_ids text[],
  open_character_ids text[],
  open_location_ids text[],
  open_prop_ids text[],
  private_section_open boolean,
  public_section_open boolean,
  show_main_sidebar boolean,
  show_scene_sidebar boolean,
  main_sidebar_width double precision check (main_sidebar_width between 0 and 100),
  scene_sidebar_width double precision check (scene_sidebar_width between 0 and 100),
  active_script_id text,
  focus_mode_enabled boolean,
  pagination_enabled boolean,
  commenting_mode_enabled boolean,
  show_scene_notes boolean,
  show_outlines_in_sidebar boolean,
  scroll_sync_enabled boolean,
  outline_visible boolean,
  editor_font_size double precision check (editor_font_size between 8 and 32),
  lock_script_toolbar boolean,
  keyboard_shortcuts text,
  ui_order text,
  local_modified_at bigint not null check (local_modified_at between 0 and 9999999999999),
  server_updated_at timestamptz not null default now()
);
create index user_preferences_user_id_idx on public.user_preferences (user_id);

-- The time of the write itself rather than of the transaction's start: the pull's overlap window
-- (see get_changes_since) then only has to cover the time from a row's write to its commit.
create function public.touch_server_updated_at() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  new.server_updated_at := clock_timestamp();
  return new;
end
$$;

revoke all on function public.touch_server_updated_at() from public, anon, authenticated;

do $$
declare
  t text;
begin
  foreach t in array array['projects', 'scripts', 'script_versions', 'script_metadata', 'scenes',
                           'outlines', 'characters', 'locations', 'props', 'notes', 'user_preferences']
  loop
    execute format('create trigger touch_server_updated_at before insert or update on public.%I '
                   'for each row execute function public.touch_server_updated_at()', t);
    execute format('create index %I on public.%I (server_updated_at)', t || '_server_updated_at_idx', t);
  end loop;
end
$$;
