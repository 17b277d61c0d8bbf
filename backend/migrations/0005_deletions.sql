-- Deletions reach the other devices: every row removed through the API leaves a deletion record
-- (table, id, owner, time) that get_changes_since hands out with the changed rows. Without it a row
-- deleted on one device comes back from another, and a field update for it fails for ever as a new
-- row without its required columns.
--
-- A record is owned like the row was (projects and preferences through user_id, scripts through their
-- project, the rest through their script) and has the same row-level security. Rows removed by a
-- cascade get none: the deletion of their parent covers them, and the client removes a script's rows
-- with it. Records are kept for lumora_sync.deletion_retention() and removed by
-- lumora_sync.purge_deletions(), which bulk_delete runs as it goes.

create table public.sync_deletions (
  table_name text not null check (table_name = any (lumora_sync.table_names())),
  id text not null,
  user_id text not null,
  deleted_at timestamptz not null default clock_timestamp(),
  primary key (table_name, id)
);
create index sync_deletions_user_time_idx on public.sync_deletions (user_id, deleted_at);
create index sync_deletions_time_idx on public.sync_deletions (deleted_at);

alter table public.sync_deletions enable row level security;
create policy sync_deletions_owner on public.sync_deletions for all to authenticated
  using (user_id = (select auth.uid())::text) with check (user_id = (select auth.uid())::text);
revoke all on table public.sync_deletions from anon, authenticated;
grant select, delete on table public.sync_deletions to authenticated;

create function lumora_sync.deletion_retention() returns interval
language sql immutable
set search_path = ''
as $$ select interval '90 days' $$;

-- Milliseconds since the epoch, the unit of local_modified_at.
create function lumora_sync.epoch_ms(p_time timestamptz) returns bigint
language sql immutable
set search_path = ''
as $$ select (extract(epoch from p_time) * 1000)::bigint $$;

-- The account a deleted row belonged to. Runs as the owner of the tables so that it can follow the
-- row's parents whatever the caller may see; it only reads.
create function lumora_sync.owner_of(p_table_name text, p_row jsonb) returns text
language plpgsql stable
security definer
set search_path = ''
as $$
declare
  v_owner text;
begin
  if p_table_name in ('projects', 'user_preferences') then
    return p_row ->> 'user_id';
  elsif p_table_name = 'scripts' then
    select p.user_id into v_owner from public.projects p where p.id = p_row ->> 'project_id';
  else
    select p.user_id into v_owner from public.scripts s join public.projects p on p.id = s.project_id
    where s.id = p_row ->> 'script_id';
  end if;
  return v_owner;
end
$$;

-- Writes the deletion records of one delete statement. Security definer because a record of an id
-- that another account deleted earlier is replaced, which that account's row-level security would
-- refuse; the records written are only ever those of the rows this statement removed.
create function lumora_sync.record_deletions() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  -- A row whose parent is already gone was removed by the parent's cascade, which the parent's
  -- record covers; owner_of finds no owner for it.
  insert into public.sync_deletions (table_name, id, user_id, deleted_at)
  select tg_table_name, o.id, o.owner, clock_timestamp()
  from (select r.id, lumora_sync.owner_of(tg_table_name, to_jsonb(r)) as owner from old_rows r) as o
  where o.owner is not null
  on conflict (table_name, id) do update set user_id = excluded.user_id, deleted_at = excluded.deleted_at;
  return null;
end
$$;

do $$
declare
  t text;
begin
  foreach t in array lumora_sync.table_names() loop
    execute format('create trigger record_deletions after delete on public.%I referencing old table as old_rows '
                   'for each statement execute function lumora_sync.record_deletions()', t);
  end loop;
end
$$;

create function lumora_sync.purge_deletions() returns bigint
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_count bigint;
begin
  delete from public.sync_deletions where deleted_at < now() - lumora_sync.deletion_retention();
  get diagnostics v_count = row_count;
  return v_count;
end
$$;

-- The caller's deletion records of these ids, as id -> deletion time in milliseconds.
create function lumora_sync.deletions_of(p_table_name text, p_ids text[]) returns jsonb
language sql stable
set search_path = ''
as $$
  select coalesce(jsonb_object_agg(d.id, lumora_sync.epoch_ms(d.deleted_at)), '{}')
  from public.sync_deletions d
  where d.table_name = p_table_name and d.id = any (p_ids)
$$;

-- What the backend answers for a new row whose id was deleted: a partial row cannot bring the record
-- back (a permanent error, so the client stops sending it), a whole row written before the deletion
-- loses to it (a conflict), a whole row written after it wins. Null when the row may be inserted.
create function lumora_sync.deleted_row_verdict(p_id text, p_deleted_ms bigint, p_incoming bigint,
                                                p_missing text) returns jsonb
language sql immutable
set search_path = ''
as $$
  select case
    when p_deleted_ms is null then null
    when p_missing is not null then
      lumora_sync.row_result(p_id, 'permanent_error', 'the record was deleted on another device', false,
                             p_deleted_ms) || jsonb_build_object('deleted', true)
    when p_incoming <= p_deleted_ms then
      lumora_sync.row_result(p_id, 'conflict', 'the record was deleted after this change', false, p_deleted_ms)
    else null
  end
$$;

create function lumora_sync.forget_deletions(p_table_name text, p_ids text[]) returns void
language sql
set search_path = ''
as $$
  delete from public.sync_deletions where table_name = p_table_name and id = any (p_ids)
$$;

revoke all on function lumora_sync.owner_of(text, jsonb) from public, anon, authenticated, service_role;
revoke all on function lumora_sync.record_deletions() from public, anon, authenticated, service_role;
revoke all on function lumora_sync.deletion_retention(), lumora_sync.epoch_ms(timestamptz),
  lumora_sync.purge_deletions(), lumora_sync.deletions_of(text, text[]),
  lumora_sync.deleted_row_verdict(text, bigint, bigint, text), lumora_sync.forget_deletions(text, text[])
  from public, anon;
grant execute on function lumora_sync.deletion_retention(), lumora_sync.epoch_ms(timestamptz),
  lumora_sync.purge_deletions(), lumora_sync.deletions_of(text, text[]),
  lumora_sync.deleted_row_verdict(text, bigint, bigint, text), lumora_sync.forget_deletions(text, text[])
  to authenticated, service_role;
