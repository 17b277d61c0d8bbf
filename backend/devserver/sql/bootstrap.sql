-- Stand-ins for what a hosted Supabase project already provides, for the throwaway development and
-- test cluster only: the API roles, the `auth` schema with its users, sessions and refresh tokens,
-- and auth.uid(). The migrations in backend/migrations never create any of this, so that they apply
-- unchanged to a hosted project. Run once, as the cluster's superuser, before the migrations.

create role anon nologin noinherit;
create role authenticated nologin noinherit;
create role service_role nologin noinherit bypassrls;
create role supabase_auth_admin nologin noinherit;
-- The devserver logs in as `authenticator` and switches, per transaction, to the caller's role.
-- Its password is set by scripts/backend.sh.
create role authenticator login noinherit;
grant anon, authenticated, service_role, supabase_auth_admin to authenticator;

grant usage on schema public to anon, authenticated, service_role;

-- Hosted projects grant everything created in `public` to the API roles by default; the
-- migrations must take back what they do not mean to expose, so the same defaults apply here.
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on functions to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;

create schema auth authorization supabase_auth_admin;
grant usage on schema auth to anon, authenticated, service_role, authenticator;

create function auth.uid() returns uuid
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.sub', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
  )::uuid
$$;

create function auth.role() returns text
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.role', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
  )
$$;

create function auth.jwt() returns jsonb
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

create table auth.users (
  id uuid primary key default gen_random_uuid(),
  aud text not null default 'authenticated',
  role text not null default 'authenticated',
  email text not null check (char_length(email) <= 254),
  -- Argon2id in libsodium's string form; never leaves the server.
  encrypted_password text not null,
  email_confirmed_at timestamptz,
  -- SHA-256 of the e-mail confirmation token, only while confirmation is pending.
  confirmation_token_hash text,
  confirmation_sent_at timestamptz,
  -- SHA-256 of the password-recovery token, only while a recovery link is open.
  recovery_token_hash text,
  recovery_sent_at timestamptz,
  raw_app_meta_data jsonb not null default '{"provider": "email", "providers": ["email"]}',
  raw_user_meta_data jsonb not null default '{}',
  last_sign_in_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index users_email_key on auth.users (lower(email));

create table auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  refreshed_at timestamptz
);
create index sessions_user_id_idx on auth.sessions (user_id);

create table auth.refresh_tokens (
  id bigserial primary key,
  -- SHA-256 of the token; the token itself is only ever in the client's hands.
  token_hash text not null unique,
  user_id uuid not null references auth.users (id) on delete cascade,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  revoked boolean not null default false,
  -- When the rotation replaced it: a retry within the reuse interval gets the same successor.
  revoked_at timestamptz,
  created_at timestamptz not null default now()
);
create index refresh_tokens_session_id_idx on auth.refresh_tokens (session_id);

alter table auth.users owner to supabase_auth_admin;
alter table auth.sessions owner to supabase_auth_admin;
alter table auth.refresh_tokens owner to supabase_auth_admin;
alter sequence auth.refresh_tokens_id_seq owner to supabase_auth_admin;

-- The user object of the auth API, in the hosted service's shape.
create function auth.user_json(p_id uuid) returns jsonb
language sql stable
set search_path = ''
as $$
  select jsonb_build_object(
    'id', u.id,
    'aud', u.aud,
    'role', u.role,
    'email', u.email,
    'email_confirmed_at', u.email_confirmed_at,
    'confirmation_sent_at', u.confirmation_sent_at,
    'last_sign_in_at', u.last_sign_in_at,
    'app_metadata', u.raw_app_meta_data,
    'user_metadata', u.raw_user_meta_data,
    'identities', '[]'::jsonb,
    'created_at', u.created_at,
    'updated_at', u.updated_at,
    'is_anonymous', false
  )
  from auth.users u
  where u.id = p_id
$$;
alter function auth.user_json(uuid) owner to supabase_auth_admin;

-- Whether a signed-in caller's session still stands (it ends at sign-out). Callable by the
-- devserver's login role before it switches to the caller's role.
create function auth.session_active(p_session_id uuid, p_user_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (select 1 from auth.sessions s where s.id = p_session_id and s.user_id = p_user_id)
$$;
alter function auth.session_active(uuid, uuid) owner to supabase_auth_admin;
revoke all on function auth.session_active(uuid, uuid) from public;
grant execute on function auth.session_active(uuid, uuid) to authenticator;
