-- Every synced row belongs to one account: projects and preferences through user_id, scripts
-- through their project, everything else through its script. Only signed-in callers get any access,
-- and only to their own rows; the anonymous API role gets none.

do $$
declare
  t text;
  owned_by_user constant text := 'user_id = (select auth.uid())::text';
  owned_by_project constant text :=
    'exists (select 1 from public.projects p where p.id = project_id '
    'and p.user_id = (select auth.uid())::text)';
  owned_by_script constant text :=
    'exists (select 1 from public.scripts s join public.projects p on p.id = s.project_id '
    'where s.id = script_id and p.user_id = (select auth.uid())::text)';
  rule text;
begin
  foreach t in array array['projects', 'scripts', 'script_versions', 'script_metadata', 'scenes',
                           'outlines', 'characters', 'locations', 'props', 'notes', 'user_preferences']
  loop
    rule := case
      when t in ('projects', 'user_preferences') then owned_by_user
      when t = 'scripts' then owned_by_project
      else owned_by_script
    end;
    execute format('alter table public.%I enable row level security', t);
    execute format('create policy %I on public.%I for all to authenticated using (%s) with check (%s)',
                   t || '_owner', t, rule, rule);
    execute format('revoke all on table public.%I from anon, authenticated', t);
    execute format('grant select, insert, update, delete on table public.%I to authenticated', t);
  end loop;
end
$$;
